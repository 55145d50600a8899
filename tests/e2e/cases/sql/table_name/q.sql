DATALOG SCHEMA emp(name, dept), dept(id, boss);
TABLE dept;
