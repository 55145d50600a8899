DATALOG SCHEMA emp(name, dept), dept(id, boss);
SELECT name FROM emp WHERE name <> dept; -- not restricted
SELECT boss FROM dept;
SELECT name FROM emp WHERE dept = 'x';
