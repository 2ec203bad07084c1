// A library with resources of its own (and nothing a program calls).
int resource_probe_marker = 0;
