// Resource numbers of the installer's own file, shared by its resource script and code.
#pragma once

// The manifest that names GDI+ as a side-by-side assembly (see load_gdiplus). Not 1: that
// one is the program's own manifest, which the loader applies at start.
#define GDIPLUS_MANIFEST_RESOURCE_ID 101
