DATALOG SCHEMA emp(name, dept), dept(id, boss), vacancy(dept);
SELECT e.name FROM emp e, vacancy v;
SELECT e.name FROM emp e, dept d;
