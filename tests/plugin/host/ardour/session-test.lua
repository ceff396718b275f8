-- Loads the plug-in through Ardour's own VST3 scan into a headless session on the dummy
-- backend, checks its latency, sets a parameter, saves, reloads and reads it back.
-- The runner substitutes @SESSION_DIR@ before handing the script to ardour7-lua.

local session_dir = "@SESSION_DIR@"
local expected_latency = 7170
local param_name = "DryWet"
local param_value = 0.375

local function fail(message)
  print("FAIL: " .. message)
  os.exit(1)
end

AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(session_dir, "tessaline", 44100)
if not s then fail("no session") end

-- The plug-in list comes from the cache Ardour's VST3 scanner wrote.
local found = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.VST3 and p.name == "TessalinePitchV2" then found = p end
end
if not found then fail("Ardour does not list TessalinePitchV2") end
print("found", found.name, found.unique_id, found.creator, found.category)
local tracks = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, found.unique_id, ARDOUR.PluginType.VST3, "")
if proc:isnil() then fail("the plug-in could not be instantiated") end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("the plug-in could not be added to the track") end

local plugin = proc:to_insert():plugin(0)
local index = -1
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_label(i) == param_name then index = i end
end
if index < 0 then fail("no parameter " .. param_name) end

-- Ardour numbers controls by input port; the plug-in's parameters are all inputs.
local latency = proc:signal_latency()
print("latency", latency)
if latency ~= expected_latency then fail("latency " .. tostring(latency)) end

ARDOUR.LuaAPI.set_processor_param(proc, index, param_value)
print("set", param_name, ARDOUR.LuaAPI.get_processor_param(proc, index))
Session:save_state("", false, false, false, false, false)
close_session()

local s2 = load_session(session_dir, "tessaline")
if not s2 then fail("the saved session did not load") end
local route = Session:route_by_name("T")
local reloaded = route:nth_plugin(0)
if reloaded:isnil() then fail("the reloaded track has no plug-in") end
local value = ARDOUR.LuaAPI.get_processor_param(reloaded, index)
print("reloaded", reloaded:name(), value)
if math.abs(value - param_value) > 1e-4 then fail("parameter after reload: " .. tostring(value)) end
print("reloaded latency", reloaded:signal_latency())
if reloaded:signal_latency() ~= expected_latency then fail("latency after reload") end
print("PASS")
-- Closing a reloaded session can stall this Ardour build's headless session; the session is
-- saved already and the process ends here.
os.exit(0, false)
