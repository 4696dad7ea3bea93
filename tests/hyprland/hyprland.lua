-- The configuration of the Hyprland that tests/hyprland/cases run on: one monitor, the user's
-- own binding on super + shift + u (the same command as the cases' binds.json), one binding
-- with a description, and a pointer that moves exactly as far as it is told.
hl.monitor({ output = "", mode = "preferred", position = "auto", scale = 1 })
hl.env("PATH", "/io/bin:" .. os.getenv("PATH"))
hl.config({ input = { accel_profile = "flat", sensitivity = 0 } })
hl.config({ animations = { enabled = false } })
hl.bind("SUPER + SHIFT + U", hl.dsp.exec_cmd("echo run >> /io/pressed"))
hl.bind("SUPER + SHIFT + Y", hl.dsp.exec_cmd("true"), { description = "Say hello from the test configuration" })
