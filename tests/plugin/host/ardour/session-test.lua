-- Loads the plug-in through Ardour's own VST3 scan into a headless session on the dummy
-- backend, checks its latency, sets a parameter, saves, reloads and reads it back. The same
-- session gets a mono and a stereo track with strict I/O, as Ardour's Add Track dialog makes
-- them, each playing a 220 Hz tone through the plug-in at pitch factor 0.75, for the runner to
-- export: the mono track panned hard left, the stereo track's left output unconnected, so
-- that the master's left channel carries the mono track and its right the stereo track.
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
-- Pitch factor 0.75 as the parameter's normalised value: factor = 2^(2v - 1).
local pitch_value = (math.log(0.75, 2) + 1) / 2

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

local function parameter_index(proc, name)
  local plugin = proc:to_insert():plugin(0)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_label(i) == name then return i end
  end
  error("no parameter " .. name, 0)
end

-- A track of `channels` inputs with strict I/O, a 220 Hz tone generator (Ardour's SinGen
-- script, at -10 dB) and the plug-in at pitch factor 0.75.
local function add_shifted_tone_track(name, channels, unique_id)
  local tracks = Session:new_audio_track(channels, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  check(tracks:size() == 1, "no track " .. name)
  local track = tracks:front()
  track:set_strict_io(true)
  local tone = ARDOUR.LuaAPI.new_luaproc(Session, "SinGen")
  check(not tone:isnil(), "no tone generator")
  check(track:add_processor_by_index(tone, 0, nil, true) == 0, "the tone generator could not be added")
  ARDOUR.LuaAPI.set_processor_param(tone, 0, 220)
  ARDOUR.LuaAPI.set_processor_param(tone, 1, -10)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, unique_id, ARDOUR.PluginType.VST3, "")
  check(not proc:isnil(), "the plug-in could not be instantiated")
  check(track:add_processor_by_index(proc, 1, nil, true) == 0, "the plug-in could not be added to " .. name)
  ARDOUR.LuaAPI.set_processor_param(proc, parameter_index(proc, "Pitch"), pitch_value)
  local insert = proc:to_insert()
  print("track", name, "strict-io", track:strict_io(), "plug-in in", insert:input_streams():n_audio(),
        "out", insert:output_streams():n_audio())
  return track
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

  local index = parameter_index(proc, param_name)

  -- Ardour numbers controls by input port; the plug-in's parameters are all inputs.
  local latency = proc:signal_latency()
  print("latency", latency)
  check(latency == expected_latency, "latency " .. tostring(latency))

  ARDOUR.LuaAPI.set_processor_param(proc, index, param_value)
  print("set", param_name, ARDOUR.LuaAPI.get_processor_param(proc, index))

  local mono = add_shifted_tone_track("M", 1, unique_id)
  mono:pan_azimuth_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  local stereo = add_shifted_tone_track("S", 2, unique_id)
  stereo:output():audio(0):disconnect_all()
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
