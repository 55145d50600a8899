DATALOG SCHEMA r(a, b);
SELECT x.a FROM r AS x(b, a);
