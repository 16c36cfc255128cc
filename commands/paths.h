// Name helpers shared by the file commands.
#pragma once

// path_expand, reporting a failure: "Invalid drive specification." when the
// name starts with a drive that does not exist, else "Out of memory error.".
char* expand_reporting(const char* name);
// 1 when name starts with a drive and colon, and that drive does not exist.
int names_missing_drive(const char* name);
