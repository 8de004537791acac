-- The sample database as the end-to-end scripts use it.
local check = require("check")
local sample = {}

-- The alias of the sample: the embedded tvxd, or VYN_SAMPLE_ALIAS (tvxpg on a PostgreSQL cluster).
sample.alias = os.getenv("VYN_SAMPLE_ALIAS") or "tvxd"

-- A control on the form, connected to the sample database as HALVO, with `options` put first.
function sample.connected(options)
  local tree = host.place("VynTreeControl.VynTreeView")
  tree.DatabaseAlias = sample.alias
  tree.UserName = "HALVO"
  tree.Password = "halvo"
  for name, value in pairs(options or {}) do tree[name] = value end
  check.equal(tree:ConnectToTarvex(), nil, "ConnectToTarvex")
  return tree
end

-- The sample database opened through the server, as a host opens it.
function sample.database(connect)
  return CreateObject("TarvexInProcServer.XTvxSession"):OpenDatabase(sample.alias, connect or "HALVO/halvo", 0)
end

return sample
