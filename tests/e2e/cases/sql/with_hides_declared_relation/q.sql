DATALOG SCHEMA r(a), s(b);
WITH r(a) AS (SELECT s.b FROM s) SELECT x.a FROM r x;
