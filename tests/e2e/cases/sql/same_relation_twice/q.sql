DATALOG SCHEMA emp(name, dept);
SELECT name
FROM emp, emp;
