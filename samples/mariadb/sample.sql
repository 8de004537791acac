-- The sample on a MariaDB server: the users of the embedded sample as databases with their tables,
-- and the package PAYROLL as a database of stored routines with IN, INOUT and OUT arguments and a
-- function. server.sh runs it as the server's root after setting @pw_system, @pw_halvo,
-- @pw_scott and @pw_ohara from samples/tvxd/passwords/.
DROP DATABASE IF EXISTS SYSTEM;
DROP DATABASE IF EXISTS HALVO;
DROP DATABASE IF EXISTS SCOTT;
DROP DATABASE IF EXISTS PAYROLL;
DROP DATABASE IF EXISTS `O'HARA`;
DROP USER IF EXISTS 'SYSTEM'@'localhost', 'HALVO'@'localhost', 'SCOTT'@'localhost', 'O''HARA'@'localhost';

CREATE DATABASE SYSTEM CHARACTER SET utf8mb4;
CREATE DATABASE HALVO CHARACTER SET utf8mb4;
CREATE DATABASE SCOTT CHARACTER SET utf8mb4;
CREATE DATABASE PAYROLL CHARACTER SET utf8mb4;
CREATE DATABASE `O'HARA` CHARACTER SET utf8mb4;

SET @create = CONCAT('CREATE USER ''SYSTEM''@''localhost'' IDENTIFIED BY ', QUOTE(@pw_system));
PREPARE statement FROM @create;
EXECUTE statement;
SET @create = CONCAT('CREATE USER ''HALVO''@''localhost'' IDENTIFIED BY ', QUOTE(@pw_halvo));
PREPARE statement FROM @create;
EXECUTE statement;
SET @create = CONCAT('CREATE USER ''SCOTT''@''localhost'' IDENTIFIED BY ', QUOTE(@pw_scott));
PREPARE statement FROM @create;
EXECUTE statement;
SET @create = CONCAT('CREATE USER ''O''''HARA''@''localhost'' IDENTIFIED BY ', QUOTE(@pw_ohara));
PREPARE statement FROM @create;
EXECUTE statement;
DEALLOCATE PREPARE statement;
SET @pw_system = NULL, @pw_halvo = NULL, @pw_scott = NULL, @pw_ohara = NULL, @create = NULL;

-- Every user reads every sample database (REFERENCES lets a user see its foreign keys) and changes
-- its own; PAYROLL's routines run for all.
GRANT SELECT, REFERENCES ON SYSTEM.* TO 'HALVO'@'localhost', 'SCOTT'@'localhost', 'O''HARA'@'localhost';
GRANT SELECT, REFERENCES ON HALVO.* TO 'SYSTEM'@'localhost', 'SCOTT'@'localhost', 'O''HARA'@'localhost';
GRANT SELECT, REFERENCES ON SCOTT.* TO 'SYSTEM'@'localhost', 'HALVO'@'localhost', 'O''HARA'@'localhost';
GRANT SELECT, REFERENCES ON `O'HARA`.* TO 'SYSTEM'@'localhost', 'HALVO'@'localhost', 'SCOTT'@'localhost';
GRANT ALL ON SYSTEM.* TO 'SYSTEM'@'localhost';
GRANT ALL ON `O'HARA`.* TO 'O''HARA'@'localhost';
GRANT ALL ON HALVO.* TO 'HALVO'@'localhost';
GRANT ALL ON SCOTT.* TO 'SCOTT'@'localhost';
GRANT EXECUTE ON PAYROLL.* TO 'SYSTEM'@'localhost', 'HALVO'@'localhost', 'SCOTT'@'localhost', 'O''HARA'@'localhost';

CREATE TABLE SYSTEM.AUDIT_LOG (
    ENTRY_ID INT PRIMARY KEY,
    WHAT VARCHAR(80)
);

CREATE TABLE HALVO.ORDERS (
    ORDER_ID INT PRIMARY KEY,
    AMOUNT DECIMAL(12, 2)
);
CREATE TABLE HALVO.CUSTOMERS (
    CUST_ID INT PRIMARY KEY,
    NAME VARCHAR(40)
);
INSERT INTO HALVO.ORDERS VALUES (1001, 250.00), (1002, 99.50), (1003, 1200.00);
INSERT INTO HALVO.CUSTOMERS VALUES (1, 'Ada Lovelace'), (2, 'Brian O''Hara');

CREATE TABLE SCOTT.DEPT (
    DEPTNO INT PRIMARY KEY,
    DNAME VARCHAR(20) NOT NULL
);
CREATE TABLE SCOTT.ORDERS (
    ORDER_ID INT PRIMARY KEY,
    DEPTNO INT,
    QTY INT CHECK (QTY > 0),
    STATUS VARCHAR(10),
    FOREIGN KEY (DEPTNO) REFERENCES SCOTT.DEPT (DEPTNO)
);
CREATE TABLE SCOTT.ORDER_LINES (
    ORDER_ID INT,
    LINE_NO INT,
    ITEM VARCHAR(40),
    PRIMARY KEY (ORDER_ID, LINE_NO),
    FOREIGN KEY (ORDER_ID) REFERENCES SCOTT.ORDERS (ORDER_ID)
);
INSERT INTO SCOTT.DEPT VALUES (10, 'ACCOUNTING'), (20, 'RESEARCH');
INSERT INTO SCOTT.ORDERS VALUES (1, 10, 3, 'OPEN'), (2, 20, 1, 'SHIPPED');
INSERT INTO SCOTT.ORDER_LINES VALUES (1, 1, 'Pencils'), (1, 2, 'Paper'), (2, 1, 'Ink');

CREATE TABLE `O'HARA`.`IT'S` (
    ID INT PRIMARY KEY,
    WHAT VARCHAR(40)
);
INSERT INTO `O'HARA`.`IT'S` VALUES (1, 'quoted names');

-- The payroll package: routines that set their OUT and INOUT arguments from their IN ones.
DELIMITER //
CREATE PROCEDURE PAYROLL.RAISE_SALARY(IN EMP_ID DECIMAL(10, 0), IN PERCENT DECIMAL(5, 2))
BEGIN
    DO EMP_ID + PERCENT;
END//
CREATE PROCEDURE PAYROLL.ADJUST_BONUS(IN EMP_ID INT, INOUT BONUS DECIMAL(12, 2), OUT NOTE VARCHAR(100))
BEGIN
    SET BONUS = BONUS + EMP_ID;
    SET NOTE = CONCAT('bonus of ', EMP_ID, ' is ', BONUS);
END//
CREATE FUNCTION PAYROLL.STAFF_COUNT() RETURNS INT READS SQL DATA
BEGIN
    RETURN (SELECT COUNT(*) FROM HALVO.CUSTOMERS);
END//
CREATE FUNCTION PAYROLL.GREETING(WHO VARCHAR(40)) RETURNS VARCHAR(60) DETERMINISTIC
BEGIN
    RETURN CONCAT('hello, ', WHO);
END//
DELIMITER ;
