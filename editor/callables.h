#pragma once
// The editor's only ways into the plug-in: six callables bound when the record is made.

struct Plugin;
namespace bgui { struct Gui; }

// Binds getParam, setParam, statusText, gesture, resetPeak and requestPlot to p.
void bindCallables(Plugin& p, bgui::Gui& g);
