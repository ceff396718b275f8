-- Loads the plug-in through Ardour's own VST3 scan into a headless session on the dummy
-- backend, checks its latency, sets a parameter, saves, reloads and reads it back.
-- The runner substitutes @SESSION_DIR@ before handing the script to ardour7-lua.
--
-- Every reference to a session object (track, processor, plug-in) lives inside a function and
-- is collected before its session closes: a track kept alive past close_session() keeps the
-- session's process graph connected to the engine, which then runs it on the deleted session
-- when the next session restarts the engine. The script ends normally, with no session open,
-- so the engine's threads are stopped before the libraries' static objects go away.

local session_dir = "@SESSION_DIR@"
local expected_latency = 7170
local param_name = "DryWet"
local param_value = 0.375

local function check(condition, message)
  if not condition then error(message, 0) end
end

-- The plug-in list comes from the cache Ardour's VST3 scanner wrote.
local function find_plugin()
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == ARDOUR.PluginType.VST3 and p.name == "TessalinePitchV2" then
      print("found", p.name, p.unique_id, p.creator, p.category)
      return p.unique_id
    end
  end
  error("Ardour does not list TessalinePitchV2", 0)
end

-- Adds the plug-in on a new track, checks its latency, sets the parameter and saves.
-- Returns the parameter's control index.
local function build_session(unique_id)
  local tracks = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  check(tracks:size() == 1, "no track")
  local track = tracks:front()
  local proc = ARDOUR.LuaAPI.new_plugin(Session, unique_id, ARDOUR.PluginType.VST3, "")
  check(not proc:isnil(), "the plug-in could not be instantiated")
  check(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in could not be added to the track")

  local plugin = proc:to_insert():plugin(0)
  local index = -1
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_label(i) == param_name then index = i end
  end
  check(index >= 0, "no parameter " .. param_name)

  -- Ardour numbers controls by input port; the plug-in's parameters are all inputs.
  local latency = proc:signal_latency()
  print("latency", latency)
  check(latency == expected_latency, "latency " .. tostring(latency))

  ARDOUR.LuaAPI.set_processor_param(proc, index, param_value)
  print("set", param_name, ARDOUR.LuaAPI.get_processor_param(proc, index))
  Session:save_state("", false, false, false, false, false)
  return index
end

-- Reads the parameter and the latency back from the reloaded session.
local function check_reloaded(index)
  local route = Session:route_by_name("T")
  check(not route:isnil(), "the reloaded session has no track T")
  local reloaded = route:nth_plugin(0)
  check(not reloaded:isnil(), "the reloaded track has no plug-in")
  local value = ARDOUR.LuaAPI.get_processor_param(reloaded, index)
  print("reloaded", reloaded:name(), value)
  check(math.abs(value - param_value) <= 1e-4, "parameter after reload: " .. tostring(value))
  local latency = reloaded:signal_latency()
  print("reloaded latency", latency)
  check(latency == expected_latency, "latency after reload " .. tostring(latency))
end

-- Runs one step in an open session, drops every reference it made, then closes the session.
local function in_session(step, ...)
  local ok, result = pcall(step, ...)
  collectgarbage()
  collectgarbage()
  close_session()
  if not ok then error(result, 0) end
  return result
end

local function run()
  AudioEngine:set_backend("None (Dummy)", "", "")
  check(create_session(session_dir, "tessaline", 44100), "no session")
  local index = in_session(function() return build_session(find_plugin()) end)
  check(load_session(session_dir, "tessaline"), "the saved session did not load")
  in_session(check_reloaded, index)
end

local ok, message = pcall(run)
if ok then
  print("PASS")
else
  print("FAIL: " .. tostring(message))
end
