-- Routines that other programs made, for trying calling code on: orafce's packages and pgTAP in
-- a database of their own, tvxroutines, owned by HALVO of the sample, who logs in to it. pgTAP's
-- functions call one another unqualified, so its schema is on the database's search path.
CREATE DATABASE tvxroutines OWNER halvo;
\connect tvxroutines
CREATE EXTENSION orafce;
CREATE SCHEMA tap AUTHORIZATION halvo;
CREATE EXTENSION pgtap SCHEMA tap;
ALTER DATABASE tvxroutines SET search_path = "$user", public, tap;
