-- A user and a table whose names hold a single quote.
CREATE TABLE "IT'S" (
    ID INTEGER PRIMARY KEY,
    WHAT VARCHAR2(40)
);
INSERT INTO "IT'S" VALUES (1, 'quoted names');
