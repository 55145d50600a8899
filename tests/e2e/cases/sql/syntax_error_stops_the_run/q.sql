DATALOG SCHEMA emp(name, dept), dept(id, boss);
SELECT name FROM emp WHERE name <> dept; -- every row: no name equals a dept
SELECT boss FROM dept;
SELECT name FROM emp WHERE dept = 'x';
