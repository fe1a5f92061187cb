/* SPDX-License-Identifier: MIT */
/* Loads the plugin (plugin.c) at run time, as a host program loads one, and
   has it round-trip text and random bytes. Usage: load_plugin PATH/plugin.so */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    static unsigned char data[100000];
    unsigned long seed = 99;
    size_t i;
    void* plugin;
    int (*roundTrip)(const unsigned char*, size_t);
    const char* (*level)(void);
    if (argc < 2)
        return 2;
    plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == NULL) {
        fprintf(stderr, "load_plugin: %s\n", dlerror());
        return 1;
    }
    *(void**)&roundTrip = dlsym(plugin, "plugin_round_trip");
    *(void**)&level = dlsym(plugin, "plugin_level");
    if (roundTrip == NULL || level == NULL) {
        fprintf(stderr, "load_plugin: %s\n", dlerror());
        dlclose(plugin);
        return 1;
    }
    for (i = 0; i < sizeof data; ++i) {
        seed = seed * 6364136223846793005ul + 1442695040888963407ul;
        data[i] = i < sizeof data / 2 ? (unsigned char)("abracadabra "[i % 12])
                                      : (unsigned char)(seed >> 56);
    }
    if (roundTrip(data, sizeof data) != 0) {
        fprintf(stderr, "load_plugin: the plugin's round trips failed\n");
        dlclose(plugin);
        return 1;
    }
    printf("load_plugin: the plugin round-trips at level %s\n", level());
    dlclose(plugin);
    return 0;
}
