-- A statement time limit on the sample database: an endless query stops with error 3033 and the
-- database goes on; a long result is walked forward a batch of rows at a time.
--   ./run host samples/scripts/limits.lua [ALIAS]
local alias = arg[1] or "tvxd"
local session = CreateObject("TarvexInProcServer.XTvxSession")
-- Every database the session opens from now on starts with this limit, in milliseconds.
session.StatementTimeLimit = 500
local db = session:OpenDatabase(alias, "HALVO/halvo", 0)
print("time limit of the database    " .. db.StatementTimeLimit .. " ms")

-- Rows 1, 2, 3, ... without end: counting them runs until the limit stops it.
local endless = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n"
if alias ~= "tvxd" then endless = "select generate_series(1, 1000000000)" end
local ok, failure = pcall(function() return db:CreateDynaset(endless, 0).RecordCount end)
print("counting an endless result    " .. (ok and "finished?" or failure:match("^%d+")))

-- The database answers as before, and a limit of 0 lets a statement run as long as it takes.
db.StatementTimeLimit = 0
local rows = db:CreateDynaset("SELECT count(*) FROM ORDERS", 0)
print("orders afterwards             " .. rows:Fields(0).Value)

-- A host with another thread or a timer stops the running call with db:Cancel() (error 3032);
-- with nothing running, as here, Cancel does nothing.
db:Cancel()
print("after a Cancel with nothing running, the first order is " ..
  db:CreateDynaset("SELECT min(ORDER_ID) FROM ORDERS", 0):Fields(0).Value)
