DATALOG SCHEMA emp(name, dept, salary);
SELECT e.name, f.name FROM emp e, emp f
  WHERE e.dept = f.dept AND e.name != f.name AND e.salary > f.salary AND e.salary < 3000 AND f.salary >= 1000;
