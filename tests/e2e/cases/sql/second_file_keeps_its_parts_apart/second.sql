DATALOG SCHEMA emp(name, dept), dept(id, boss);
SELECT dept FROM emp INTERSECT SELECT dept FROM emp WHERE dept > 2;
