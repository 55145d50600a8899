DATALOG SCHEMA r(aé, aè);
SELECT x.aè FROM r x;
