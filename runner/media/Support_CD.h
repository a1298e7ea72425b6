// CD audio: fixed sequences of MCI command strings to the device "cdaudio".
// Nothing is kept between calls; every query opens the device first, so the
// operations work whether or not the game called cd_init.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Sends one command and gives the reply, cut to 19 characters as a reply
// buffer of 20 would hold it.
std::string SendCdCommand(std::string_view command);
// The decimal digits of a reply read together (other characters skipped); 0
// without a digit.
int32_t ParseCdNumber(std::string_view reply);

void InitCd();
bool CdPresent();
int32_t CdTrackCount();
bool CdPlaying();
bool CdPaused();
int32_t CdCurrentTrack();
int32_t CdLength();
int32_t CdTrackLength(int32_t track);
int32_t CdPosition();
int32_t CdTrackPosition();
void PlayCd(int32_t first, int32_t last);
void StopCd();
void PauseCd();
void ResumeCd();
void SetCdPosition(int32_t ms);
void SetCdTrackPosition(int32_t ms);
void OpenCdDoor();
void CloseCdDoor();
