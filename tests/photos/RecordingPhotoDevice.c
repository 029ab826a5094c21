/* A photo-device library for the tests: it writes every call it gets to the file named by
 * KESTROVA_RECORDING_LOG, one line each, and reports the devices that
 * KESTROVA_RECORDING_DEVICES lists (',' between entries): "-" is an entry that is not a valid
 * device, any other entry is a letter, its flag word in hex and optionally "=" and a mount
 * point ("E6000000=/media/card"). Built a second time without GetPhotoDevice.
 * Written in C so that it has no C++ runtime state that would keep it loaded. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_DEVICES 64
#define INFO_SIZE 240

struct device {
    int valid;
    uint32_t flags;
    char info[INFO_SIZE];
};

static struct device devices[MAX_DEVICES];
static int device_count;

static void record(const char* line)
{
    const char* path = getenv("KESTROVA_RECORDING_LOG");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (f) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
}

__attribute__((constructor)) static void loaded(void)
{
    record("load");
}

__attribute__((destructor)) static void freed(void)
{
    record("free");
}

void SetExtentions(int count, char** extensions)
{
    char line[1024];
    int n = snprintf(line, sizeof line, "SetExtentions %d", count);
    for (int i = 0; i < count && n > 0 && (size_t)n < sizeof line; ++i)
        n += snprintf(line + n, sizeof line - (size_t)n, " %s", extensions[i]);
    record(line);
}

int MakePhotoDeviceList(void)
{
    record("MakePhotoDeviceList");
    device_count = 0;
    memset(devices, 0, sizeof devices);
    const char* list = getenv("KESTROVA_RECORDING_DEVICES");
    while (list && *list && device_count < MAX_DEVICES) {
        const char* end = strchr(list, ',');
        size_t len = end ? (size_t)(end - list) : strlen(list);
        struct device* d = &devices[device_count++];
        if (!(len == 1 && list[0] == '-')) {
            char entry[256] = {0};
            memcpy(entry, list, len < sizeof entry - 1 ? len : sizeof entry - 1);
            d->valid = 1;
            d->info[0] = entry[0];
            d->info[1] = ':';
            char* mount = strchr(entry, '=');
            if (mount) {
                *mount++ = 0;
                strncpy(d->info + 4, mount, 199);
            }
            d->flags = (uint32_t)strtoul(entry + 1, NULL, 16);
        }
        list = end ? end + 1 : NULL;
    }
    return device_count;
}

#ifndef RECORDING_WITHOUT_GET
int GetPhotoDevice(int index, int request, uint32_t* flags, char* info)
{
    char line[64];
    snprintf(line, sizeof line, "GetPhotoDevice %d %d", index, request);
    record(line);
    if (index < 0 || index >= device_count || !devices[index].valid)
        return 0;
    *flags = devices[index].flags;
    memcpy(info, devices[index].info, INFO_SIZE);
    return 1;
}
#endif
