DATALOG SCHEMA r(a, b);
SELECT a,
  b FROM r;
