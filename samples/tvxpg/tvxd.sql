-- The sample database tvxd on a PostgreSQL cluster: the same users, tables and packages as the
-- embedded sample, each user a schema of its own role, each package a schema of routines owned
-- by the package's user. Run by cluster.sh as the cluster's owner; the passwords come from the
-- environment (TVX_PW_<USER>), read from samples/tvxd/passwords/.
SET client_min_messages = warning;
\getenv pw_system TVX_PW_SYSTEM
\getenv pw_halvo TVX_PW_HALVO
\getenv pw_scott TVX_PW_SCOTT
\getenv pw_ohara TVX_PW_OHARA

DROP DATABASE IF EXISTS tvxd WITH (FORCE);
DROP ROLE IF EXISTS system;
DROP ROLE IF EXISTS halvo;
DROP ROLE IF EXISTS scott;
DROP ROLE IF EXISTS "O'HARA";
DROP ROLE IF EXISTS dba;

CREATE ROLE dba NOLOGIN;
CREATE ROLE system LOGIN PASSWORD :'pw_system' IN ROLE dba;
CREATE ROLE halvo LOGIN PASSWORD :'pw_halvo';
CREATE ROLE scott LOGIN PASSWORD :'pw_scott';
CREATE ROLE "O'HARA" LOGIN PASSWORD :'pw_ohara';
CREATE DATABASE tvxd TEMPLATE template0 ENCODING 'UTF8';
\connect tvxd

-- Users are shown in the order their schemas were made; public is not one of them.
DROP SCHEMA public;
CREATE SCHEMA system AUTHORIZATION system;
CREATE SCHEMA halvo AUTHORIZATION halvo;
CREATE SCHEMA scott AUTHORIZATION scott;
CREATE SCHEMA "O'HARA" AUTHORIZATION "O'HARA";
CREATE SCHEMA payroll AUTHORIZATION halvo;
CREATE SCHEMA hr_util AUTHORIZATION scott;

SET ROLE halvo;
CREATE TABLE halvo.orders (
    order_id integer PRIMARY KEY,
    amount numeric
);
CREATE TABLE halvo.customers (
    cust_id integer PRIMARY KEY,
    name varchar(40)
);
INSERT INTO halvo.orders VALUES (1001, 250.00), (1002, 99.50), (1003, 1200.00);
INSERT INTO halvo.customers VALUES (1, 'Ada Lovelace'), (2, 'Brian O''Hara');
GRANT USAGE ON SCHEMA halvo, payroll TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA halvo TO PUBLIC;

-- The payroll package: routines that set their OUT and IN OUT arguments from their IN ones.
CREATE PROCEDURE payroll.raise_salary(emp_id numeric, percent numeric DEFAULT 5)
    LANGUAGE plpgsql AS $$BEGIN RAISE NOTICE 'raise % by %', emp_id, percent; END$$;
CREATE PROCEDURE payroll.list_staff(dept varchar)
    LANGUAGE plpgsql AS $$BEGIN RAISE NOTICE 'staff of %', dept; END$$;
CREATE PROCEDURE payroll.adjust_bonus(emp_id integer, INOUT bonus numeric, OUT note varchar)
    LANGUAGE plpgsql AS $$BEGIN bonus := bonus + emp_id; note := 'bonus of ' || emp_id || ' is ' || bonus; END$$;
CREATE FUNCTION payroll.staff_count() RETURNS integer
    LANGUAGE sql STABLE AS $$SELECT count(*)::integer FROM halvo.customers$$;
RESET ROLE;

SET ROLE scott;
CREATE TABLE scott.dept (
    deptno integer PRIMARY KEY,
    dname varchar(20) NOT NULL
);
CREATE TABLE scott.orders (
    order_id integer PRIMARY KEY,
    deptno integer REFERENCES scott.dept(deptno),
    qty integer CHECK (qty > 0),
    status varchar(10)
);
CREATE TABLE scott.order_lines (
    order_id integer REFERENCES scott.orders(order_id),
    line_no integer,
    item varchar(40),
    PRIMARY KEY (order_id, line_no)
);
INSERT INTO scott.dept VALUES (10, 'ACCOUNTING'), (20, 'RESEARCH');
INSERT INTO scott.orders VALUES (1, 10, 3, 'OPEN'), (2, 20, 1, 'SHIPPED');
INSERT INTO scott.order_lines VALUES (1, 1, 'Pencils'), (1, 2, 'Paper'), (2, 1, 'Ink');
GRANT USAGE ON SCHEMA scott, hr_util TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA scott TO PUBLIC;
CREATE PROCEDURE hr_util.hire(name varchar, deptno integer, OUT emp_id numeric)
    LANGUAGE plpgsql AS $$BEGIN emp_id := deptno * 100 + length(name); END$$;
RESET ROLE;

SET ROLE "O'HARA";
CREATE TABLE "O'HARA"."IT'S" (
    id integer PRIMARY KEY,
    what varchar(40)
);
INSERT INTO "O'HARA"."IT'S" VALUES (1, 'quoted names');
GRANT USAGE ON SCHEMA "O'HARA" TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA "O'HARA" TO PUBLIC;
RESET ROLE;
