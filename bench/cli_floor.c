/* The floor of a verified write from a script: what "morlind-cli write --config --firmware"
 * asks of the device library, with the same bytes, and nothing else. It reads the 128-byte
 * table and the firmware image from the two files named, then loads the library, opens the
 * first device, writes the table and reads it back, writes the image and reads it back,
 * compares, and unloads. Exit status 0 when everything was kept. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vivuraz/vivuraz.h"

static unsigned char* ReadAll(const char* path, long* size) {
    FILE* file = fopen(path, "rb");
    if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (*size = ftell(file)) < 0) {
        return NULL;
    }
    rewind(file);
    unsigned char* bytes = malloc((size_t)*size + 1);
    if (bytes == NULL || fread(bytes, 1, (size_t)*size, file) != (size_t)*size) {
        return NULL;
    }
    fclose(file);
    return bytes;
}

static int WriteAndReadBack(int32_t (*access)(int32_t, int32_t, unsigned char*, int32_t),
                            int32_t device, unsigned char* bytes, long size) {
    unsigned char* back = malloc((size_t)size + 1);
    const int kept = back != NULL && access(device, 1, bytes, (int32_t)size) == 0 &&
                     access(device, 0, back, (int32_t)size) == 0 &&
                     memcmp(bytes, back, (size_t)size) == 0;
    free(back);
    return kept;
}

int main(int argc, char** argv) {
    long tableSize = 0;
    long imageSize = 0;
    unsigned char* table = argc == 3 ? ReadAll(argv[1], &tableSize) : NULL;
    unsigned char* image = argc == 3 ? ReadAll(argv[2], &imageSize) : NULL;
    if (table == NULL || image == NULL || tableSize != 128) {
        fprintf(stderr, "usage: cli_floor TABLE IMAGE\n");
        return 2;
    }
    DeviceList list;
    memset(&list, 0, sizeof list);
    VivuRAZLib_Load();
    int kept = VivuRAZLib_OpenDev(&list) == 0 && list.count > 0;
    kept = kept && WriteAndReadBack(VivuRAZLib_Q4870_AccessConfigEEPROM, list.device, table, 128);
    kept = kept &&
           WriteAndReadBack(VivuRAZLib_Q4870_AccessFirmwareEEPROM, list.device, image, imageSize);
    VivuRAZLib_Unload();
    free(table);
    free(image);
    return kept ? 0 : 1;
}
