-- Only the first query is printed; its WITH element w is not the first file's.
DATALOG SCHEMA s(b), t(c);
SELECT c FROM t;
WITH w(p) AS (SELECT b FROM s) SELECT p FROM w;
