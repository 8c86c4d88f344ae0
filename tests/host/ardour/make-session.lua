-- Makes a session with one track and the plug-in on it, loads "Full Zarn" from Ardour's preset
-- list, moves Zarn to 30 % and saves. Prints what Ardour reads of Zarn after each step.
local folder = os.getenv ("ZARN_SESSION_FOLDER")
local name = os.getenv ("ZARN_SESSION_NAME")

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy backend")
assert (create_session (folder, name, 48000), "no session")

local track = Session:new_audio_track (1, 2, nil, 1, "Vox", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local insert = ARDOUR.LuaAPI.new_plugin (Session, "KORVANE ZARN", ARDOUR.PluginType.VST3, "")
assert (not insert:isnil (), "the plug-in is not in Ardour's list")
track:add_processor_by_index (insert, 0, nil, true)

local plugin = insert:to_insert ():plugin (0)
local preset = plugin:preset_by_label ("Full Zarn")
assert (preset and preset.valid, "no factory preset \"Full Zarn\"")
assert (plugin:load_preset (preset), "the preset did not load")
ARDOUR.LuaAPI.usleep (500000)
print ("zarn-after-preset", ARDOUR.LuaAPI.get_processor_param (insert, 0))

ARDOUR.LuaAPI.set_processor_param (insert, 0, 0.3)
ARDOUR.LuaAPI.usleep (500000)
print ("zarn-after-knob", ARDOUR.LuaAPI.get_processor_param (insert, 0))

Session:save_state ("", false, false, false, false, false)
close_session ()
