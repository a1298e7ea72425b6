// The multiplayer built-ins.
#include "functions/Function_DPlay.h"

#include "media/DPlay_Main.h"
#include "base/Support_Number.h"
#include "runtime/Game_Data.h"

namespace function_dplay {
namespace {

// Maps the mplay_* script calls onto operations of the multiplayer layer and turns the answers
// back into script values. Arguments are read by position from an array: numbers are rounded, text
// is passed as a view, and message or shared values go through whole. Answers are written to the
// result, and functions with nothing to answer leave it alone. Nothing is stored here, so the
// connection, the session and the received message a later call asks about are the layer's state.
// The row table at the end ties each script name to its function and argument count.
int32_t Int(const RValue* args, int i) { return number::RoundToInt32(args[i].real); }
// A mode flag is on when the argument rounds to a non-zero integer.
bool Flag(const RValue* args, int i) { return Int(args, i) != 0; }
// Scripts get truth as the real 1 or 0, so a bool from the layer can be tested or added up like
// any other number.
void SetTruth(RValue& result, bool truth) { result.SetReal(truth ? 1 : 0); }
// The reference may bind to a temporary that lives only until this call ends, so the text has to
// go into the RString here.
void SetText(RValue& result, const std::string& text) { result.SetString(RString(text)); }

void F_InitIpx(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetTruth(result, InitIpxConnection());
}

void F_InitTcpip(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The view points into the argument's own text and is valid only as long as that argument.
  SetTruth(result, InitTcpipConnection(args[0].string.view()));
}

void F_InitModem(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, InitModemConnection(args[0].string.view(), args[1].string.view()));
}

void F_InitSerial(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, InitSerialConnection(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3),
                                        Int(args, 4)));
}

void F_ConnectStatus(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(ConnectionKind());
}

// The result parameter is unnamed because there is nothing to answer; the caller's preset value
// stays in it.
void F_End(CInstance*, CInstance*, int, const RValue*, RValue&) { EndConnection(); }

void F_SessionMode(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The argument is rounded before the test, so 0.4 turns the mode off while 1 or -1 turns it on.
  SetHostMigration(Flag(args, 0));
}

void F_SessionCreate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The identifier is handed over before the session call, so that call runs with the game's
  // current value.
  SetMultiplayerGame(GameIdentifier);
  SetTruth(result, CreateSession(args[0].string.view(), Int(args, 1), args[2].string.view()));
}

void F_SessionFind(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  // Set here as well, because a script may search without having created a session first.
  SetMultiplayerGame(GameIdentifier);
  result.SetReal(FindSessions());
}

void F_SessionName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, FoundSessionName(Int(args, 0)));
}

void F_SessionJoin(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Joining sets the identifier itself and does not depend on an earlier search having done so.
  SetMultiplayerGame(GameIdentifier);
  SetTruth(result, JoinSession(Int(args, 0), args[1].string.view()));
}

void F_SessionStatus(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(SessionState());
}

void F_SessionEnd(CInstance*, CInstance*, int, const RValue*, RValue&) { EndSession(); }

void F_PlayerFind(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(FindPlayers());
}

void F_PlayerName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, FoundPlayerName(Int(args, 0)));
}

void F_PlayerId(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(FoundPlayerId(Int(args, 0)));
}

void F_DataWrite(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Only the index is rounded; the value goes through whole, so it may be a real or a string.
  SetTruth(result, WriteSharedValue(Int(args, 0), args[1]));
}

void F_DataRead(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Assigning the whole value keeps its kind, so text read back is still text.
  result = ReadSharedValue(Int(args, 0));
}

void F_DataMode(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetSharedDataGuaranteed(Flag(args, 0));
}

// A player argument is a name when it is a string, else a player id.
void F_MessageSend(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The kind of the argument decides, not its content: the string "2" is taken as a player named
  // 2, the real 2 as player id 2.
  SetTruth(result, args[0].IsString()
                       ? SendPlayerMessageByName(args[0].string.view(), Int(args, 1), args[2])
                       : SendPlayerMessage(Int(args, 0), Int(args, 1), args[2]));
}

void F_MessageSendGuaranteed(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The guarantee is chosen per message by calling this function; mplay_data_mode sets it for
  // shared data only.
  SetTruth(result,
           args[0].IsString()
               ? SendPlayerMessageGuaranteedByName(args[0].string.view(), Int(args, 1), args[2])
               : SendPlayerMessageGuaranteed(Int(args, 0), Int(args, 1), args[2]));
}

void F_MessageReceive(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The four message readers below take no arguments, so what they answer depends on the layer's
  // state after a receive. Call this first and test its answer before using them.
  SetTruth(result, args[0].IsString() ? ReceivePlayerMessageByName(args[0].string.view())
                                      : ReceivePlayerMessage(Int(args, 0)));
}

void F_MessageId(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(ReceivedMessageId());
}

void F_MessageValue(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result = ReceivedMessageValue();
}

void F_MessagePlayer(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(ReceivedMessagePlayer());
}

void F_MessageName(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetText(result, ReceivedMessagePlayerName());
}

// These two take a player id only; a string counts as its real part.
void F_MessageCount(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(PlayerMessageCount(Int(args, 0)));
}

void F_MessageClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ClearPlayerMessages(Int(args, 0));
}

void F_IpAddress(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetText(result, LocalIpAddress());
}

// The functions never look at the argument count they are given, so the number in a row must cover
// the highest index its function reads: five for F_InitSerial, which reads args[0] to args[4].
constexpr RFunctionRow kRows[] = {
    {"mplay_init_ipx", F_InitIpx, 0},
    {"mplay_init_tcpip", F_InitTcpip, 1},
    {"mplay_init_modem", F_InitModem, 2},
    {"mplay_init_serial", F_InitSerial, 5},
    {"mplay_connect_status", F_ConnectStatus, 0},
    {"mplay_end", F_End, 0},
    {"mplay_session_mode", F_SessionMode, 1},
    {"mplay_session_create", F_SessionCreate, 3},
    {"mplay_session_find", F_SessionFind, 0},
    {"mplay_session_name", F_SessionName, 1},
    {"mplay_session_join", F_SessionJoin, 2},
    {"mplay_session_status", F_SessionStatus, 0},
    {"mplay_session_end", F_SessionEnd, 0},
    {"mplay_player_find", F_PlayerFind, 0},
    {"mplay_player_name", F_PlayerName, 1},
    {"mplay_player_id", F_PlayerId, 1},
    {"mplay_data_write", F_DataWrite, 2},
    {"mplay_data_read", F_DataRead, 1},
    {"mplay_data_mode", F_DataMode, 1},
    {"mplay_message_send", F_MessageSend, 3},
    {"mplay_message_send_guaranteed", F_MessageSendGuaranteed, 3},
    {"mplay_message_receive", F_MessageReceive, 1},
    {"mplay_message_id", F_MessageId, 0},
    {"mplay_message_value", F_MessageValue, 0},
    {"mplay_message_player", F_MessagePlayer, 0},
    {"mplay_message_name", F_MessageName, 0},
    {"mplay_message_count", F_MessageCount, 1},
    {"mplay_message_clear", F_MessageClear, 1},
    {"mplay_ipaddress", F_IpAddress, 0},
};
// Adding or removing a row without changing the constant in the header stops the build here.
static_assert(std::size(kRows) == kDPlayFunctionCount);

}  // namespace
}  // namespace function_dplay

// The array has static storage, so the span stays valid for the whole run.
std::span<const RFunctionRow> DPlayFunctionRows() { return function_dplay::kRows; }
