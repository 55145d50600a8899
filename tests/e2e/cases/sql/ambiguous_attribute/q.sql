DATALOG SCHEMA emp(name, dept), mgr(name);
SELECT name FROM emp, mgr;
