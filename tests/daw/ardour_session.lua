-- Builds an Ardour session in which one MIDI track plays an instrument
-- plug-in; run by ardour7-lua:
--   ardour7-lua ardour_session.lua DIR NAME TYPE ID PRESET SECONDS [PARAM=VALUE...]
-- TYPE is LV2 or VST3, ID the plug-in's URI or name, PRESET a preset label
-- ("" for none). The track holds one empty MIDI region of SECONDS, from 0,
-- which is also the session range and so what an export covers; its file,
-- the only one under interchange/*/midifiles/, is for the caller to fill.
-- Each PARAM=VALUE sets the plug-in control whose name is PARAM or ends in
-- ":PARAM" (an LV2 property "property-<URI>"), in the control's own units;
-- VALUE may be "nan".
-- Exits with status 1 on anything it cannot do.
local dir, name, kind, id, preset, seconds = arg[1], arg[2], arg[3], arg[4], arg[5], tonumber(arg[6])

local function fail(message)
    io.stderr:write("ardour_session.lua: ", message, "\n")
    os.exit(1)
end

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(dir, name, 48000)
if not session then fail("cannot create a session in " .. dir) end
local length = math.floor(seconds * session:nominal_sample_rate())

local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, ARDOUR.PluginInfo(), nil, nil, 1, "Bass",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front()

local insert = ARDOUR.LuaAPI.new_plugin(session, id, ARDOUR.PluginType[kind], "")
if insert:isnil() then fail("no " .. kind .. " plug-in " .. id) end
track:add_processor_by_index(insert, 0, nil, true)
local plugin = insert:to_insert():plugin(0)

if preset ~= "" then
    local record = plugin:preset_by_label(preset)
    if not record or not record.valid then fail("no preset named " .. preset) end
    if not plugin:load_preset(record) then fail("the preset " .. preset .. " did not load") end
end
-- The plug-in takes a program change and control values in its audio thread;
-- a VST3 program change in the same cycle as a control would override it.
local function let_it_run()
    if not ARDOUR.LuaAPI.wait_for_process_callback(4, 2000) then fail("the engine does not run") end
end
let_it_run()

local automatable = insert:to_automatable()
local function control_named(param)
    for p in automatable:all_automatable_params():iter() do
        local control = automatable:automation_control(p, false)
        if not control:isnil() and (control:name() == param or control:name():sub(-#param - 1) == ":" .. param) then
            return control
        end
    end
    fail("no control named " .. param)
end
for i = 7, #arg do
    local param, text = arg[i]:match("^(.+)=(.+)$")
    local value = text == "nan" and 0 / 0 or tonumber(text)
    if not value then fail("not PARAM=VALUE: " .. arg[i]) end
    local control = control_named(param)
    -- Ardour starts an LV2 property's control at 0 whatever the plug-in
    -- holds, and ignores a set to the value it believes the control has.
    if value == control:get_value() then
        control:set_value(control:upper(), PBD.GroupControlDisposition.NoGroup)
    end
    control:set_value(value, PBD.GroupControlDisposition.NoGroup)
end
let_it_run()

-- Bouncing a track with nothing on it gives an empty MIDI region.
local region = track:bounce_range(0, length, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(), false, "phrase", false)
if region:isnil() then fail("no region") end
-- Ardour writes a new, empty file for a source it saved as empty: one note
-- keeps this one's file, which the caller then replaces.
local model = region:to_midiregion():midi_source(0):model()
local diff = model:new_note_diff_command("placeholder")
diff:add(ARDOUR.LuaAPI.new_noteptr(0, Temporal.Beats(0, 0), Temporal.Beats(1, 0), 60, 100))
model:apply_command(session, diff)
-- Ardour sets the session range when a region is inserted under this name.
local playlist = track:playlist()
session:begin_reversible_command("insert region")
playlist:to_stateful():clear_changes()
playlist:add_region(region, Temporal.timepos_t(0), 1, false)
session:add_stateful_diff_command(playlist:to_statefuldestructible())
session:commit_reversible_command(nil)

local range = session:locations():session_range_location()
if not range or range:length():samples() ~= length then fail("the session range was not set") end

session:save_state("", false, false, false, false, false)
close_session()
