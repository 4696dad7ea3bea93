-- The session's configuration when the test's share has no hyprland.lua of its own.
hl.monitor({ output = "", mode = "preferred", position = "auto", scale = 1 })
