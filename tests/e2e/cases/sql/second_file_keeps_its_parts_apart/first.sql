DATALOG SCHEMA emp(name, dept), dept(id, boss);
SELECT dept FROM emp EXCEPT (SELECT id FROM dept INTERSECT SELECT id FROM dept WHERE id > 1);
