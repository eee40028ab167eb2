// Why the runner would refuse a game image, found without loading it: the same reads, the same
// classification (cartridge, else disk) and the same cartridge loader rules as the start-up. The
// launcher asks it before it offers an image for play.
#pragma once
#include <cstddef>
#include <cstdint>

// Room for any reason text (it reads after "cannot load FILE: ").
constexpr size_t CYC_IMAGE_REASON_MAX = 128;

struct CycInesCheck;
// The reason a cartridge image was refused (a refusal of cyc_ines_check or cyc_load_ines).
void cyc_image_cartridge_reason(const CycInesCheck &why, char *reason, size_t size);
// The reason an image file could not be read (an error of cyc_read_file).
void cyc_image_read_reason(int error, char *reason, size_t size);
// False with the reason when the bytes read from path are neither a cartridge the loader takes nor
// a disk image (a name ending in .qd reads as raw disk sides, as the start-up reads it).
bool cyc_image_bytes_usable(const char *path, const uint8_t *bytes, size_t size, char *reason, size_t reason_size);
// Reads the file and checks it as above; reason is empty when the image would load.
bool cyc_image_file_usable(const char *path, char *reason, size_t reason_size);
// True when the name says the disk image holds raw 65,536-byte sides (".qd" or ".QD").
bool cyc_image_qd_name(const char *path);
