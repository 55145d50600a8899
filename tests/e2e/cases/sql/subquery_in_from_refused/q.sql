DATALOG SCHEMA emp(name, dept), dept(id, boss);
SELECT boss FROM dept, (SELECT name FROM emp) x;
