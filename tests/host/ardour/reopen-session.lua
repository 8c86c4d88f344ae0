-- Reopens the session, lets it run and prints what Ardour reads of Zarn at once and a few
-- seconds later, then saves again, so that the plug-in's own state can be read from the file.
local folder = os.getenv ("ZARN_SESSION_FOLDER")
local name = os.getenv ("ZARN_SESSION_NAME")

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy backend")
assert (load_session (folder, name), "the session did not load")

local insert = Session:route_by_name ("Vox"):nth_plugin (0)
assert (not insert:isnil (), "the plug-in did not load with the session")
ARDOUR.LuaAPI.usleep (500000)
print ("zarn-reopened", ARDOUR.LuaAPI.get_processor_param (insert, 0))
ARDOUR.LuaAPI.usleep (3000000)
print ("zarn-later", ARDOUR.LuaAPI.get_processor_param (insert, 0))

Session:save_state ("", false, false, false, false, false)
close_session ()
