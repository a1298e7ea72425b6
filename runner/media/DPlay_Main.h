// The runner's multiplayer layer: one connection, one session that the game
// creates or joins, the lists of found sessions and players, user messages
// with their queue and the current message, and the shared values every
// player of the session sees. Sessions are our own protocol over TCP/IP
// (media/DPlay_Connect); IPX, modem and serial connections cannot be made.
// Sessions are restricted to the game: they carry its 16-byte identifier.
//
// Errors are only ever false results, counts of 0 or empty names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/DPlay_Low.h"
#include "script/Code_Main.h"

struct RSessionTimes;  // media/DPlay_Connect.h

// Connection kinds and session states.
inline constexpr int32_t kConnectionNone = 0;
inline constexpr int32_t kConnectionTcpip = 2;
inline constexpr int32_t kSessionNone = 0;
inline constexpr int32_t kSessionCreated = 1;
inline constexpr int32_t kSessionJoined = 2;
// Records the message queue holds.
inline constexpr size_t kMessageQueueSize = 4000;
// Bytes the strings of the shared values may hold together: a write that
// would pass it fails, and such a value from another player is dropped.
inline constexpr size_t kMaxSharedStringBytes = size_t{64} << 20;

// --- Connection ----------------------------------------------------------------

bool InitIpxConnection();
// `address` is a host (empty: every host of the local network), optionally
// followed by a colon and a port from 1 to 65535.
bool InitTcpipConnection(std::string_view address);
bool InitModemConnection(std::string_view modem, std::string_view phone);
bool InitSerialConnection(int32_t port, int32_t baud_rate, int32_t stop_bits, int32_t parity,
                          int32_t flow_control);
void EndConnection();
// 0 none, 1 IPX, 2 TCP/IP, 3 modem, 4 serial.
int32_t ConnectionKind();

// --- Sessions ------------------------------------------------------------------

void SetHostMigration(bool migrate);
// The game's identifier, which sessions carry so that only the same game
// finds and joins them; the built-ins hand it over before each session call.
void SetMultiplayerGame(const RGuid& game);
bool CreateSession(std::string_view session_name, int32_t max_players,
                   std::string_view player_name);
int32_t FindSessions();
std::string FoundSessionName(int32_t index);
bool JoinSession(int32_t index, std::string_view player_name);
void EndSession();
// 0 none, 1 created (this computer hosts it), 2 joined. A session whose host
// left without anyone to take over is over: the state is 0 again.
int32_t SessionState();

// --- Players -------------------------------------------------------------------

int32_t FindPlayers();
std::string FoundPlayerName(int32_t index);
int32_t FoundPlayerId(int32_t index);

// --- Shared data ---------------------------------------------------------------

void SetSharedDataGuaranteed(bool guaranteed);
bool WriteSharedValue(int32_t index, const RValue& value);
RValue ReadSharedValue(int32_t index);

// --- Messages ------------------------------------------------------------------

bool SendPlayerMessage(int32_t player, int32_t id, const RValue& value);
bool SendPlayerMessageGuaranteed(int32_t player, int32_t id, const RValue& value);
bool SendPlayerMessageByName(std::string_view name, int32_t id, const RValue& value);
bool SendPlayerMessageGuaranteedByName(std::string_view name, int32_t id, const RValue& value);
bool ReceivePlayerMessage(int32_t player);
bool ReceivePlayerMessageByName(std::string_view name);
int32_t ReceivedMessageId();
RValue ReceivedMessageValue();
int32_t ReceivedMessagePlayer();
std::string ReceivedMessagePlayerName();
int32_t PlayerMessageCount(int32_t player);
void ClearPlayerMessages(int32_t player);

// The queue itself (a player filter: 0 any sender, a positive id that
// sender, a negative id nothing).
void QueueMessage(const TMess& message);
void QueueMessage(TMess&& message);
bool TakeQueuedMessage(int32_t player, TMess& message);
int32_t CountQueuedMessages(int32_t player);
void DropQueuedMessages(int32_t player);
// Records held, taken ones included until the queue is compacted.
size_t QueuedRecordCount();

// --- Other ---------------------------------------------------------------------

// The first IPv4 address of the machine's interfaces that is not a loopback
// one, in dotted form; empty when there is none.
std::string LocalIpAddress();

// Waits up to `milliseconds` for something to arrive for the game to take
// in; whether it did. For programs that drive a session without game steps
// to pace them (a game asks each step instead).
bool WaitForArrivals(int32_t milliseconds);

// How long a search for sessions waits for answers, in milliseconds (a
// search of one host ends as soon as it answers).
void SetSessionSearchTime(int32_t milliseconds);
inline constexpr int32_t kDefaultSessionSearchTime = 1500;

// The waits and bounds of the sessions opened from now on; the process's
// own, kept through ResetMultiplayer (a test or a bounded run shortens them).
void SetSessionTimes(const RSessionTimes& times);
const RSessionTimes& SessionTimes();

// Ends the connection and the session and forgets every list, message and
// shared value and both modes, as at start.
void ResetMultiplayer();
