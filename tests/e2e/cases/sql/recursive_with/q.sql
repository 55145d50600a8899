datalog-schema edge(src, dst);
WITH RECURSIVE path(a, b) AS (SELECT src, dst FROM edge
  UNION SELECT p.a, e.dst FROM path p, edge e WHERE p.b = e.src)
SELECT a, b FROM path;
