#pragma once
// Digital I/O and logic commands: "GA" one logical input, "GB" one logical relay, "GC" the live
// state of input and relay n, "I" one logic statement. They work on the table the caller passes.
#include "params/Model.h"

#include <QString>

#include <cstdint>

inline constexpr int NUM_INPUT_ITEMS = 5;
inline constexpr int NUM_RELAY_ITEMS = 7;
// Write mode: every item but the owner (UsedBy), which the instrument assigns itself.
inline constexpr int IO_MODE_NO_OWNER = 99;

// item 0 = every item; 1..5 (input) or 1..7 (relay) one item.
int16_t ReadInput(int n, int item, InputTable& inputs);
int16_t ReadRelay(int n, int item, RelayTable& relays);
// mode 0 = every item, 99 = every item but the owner, 1..5 / 1..7 one item.
int16_t WriteInput(int n, int mode, const InputTable& inputs);
int16_t WriteRelay(int n, int mode, const RelayTable& relays);
// Frees the physical pins of logical input n and relay n (pin 0: none), so that relay writes that
// follow never collide with a pin's old owner. 0, or the status of the first failed exchange;
// both are sent either way.
int16_t FreeIOPins(int n);
// The name input n or relay n goes out with: its 16 characters, the zeros that end it (the pad
// of a record nobody filled) as blanks.
QString InputWireName(const InputRecord& input);
QString RelayWireName(const RelayRecord& relay);
// The live states of input n and relay n (non-zero = on); unchanged on failure.
int16_t ReadIOState(int n, int16_t& inputState, int16_t& relayState);

int16_t ReadLogic(int n, LogicTable& statements);
// 0 when the instrument accepted the statement; the link status of a failed exchange; after a
// "Bad Data" reply 50 + the number in the reply (50 name, 51 IF condition, 52 THEN action).
double WriteLogic(int n, const LogicTable& statements);

// The instrument's check of statement n as written ("I" n "? 4"): accepted, refused for its IF
// condition, or no answer of that form (a failed exchange, a reply without the verdict).
enum class LogicCheck { Accepted, BadCondition, NoVerdict };
LogicCheck CheckLogic(int n);

// The texts WriteLogic sends, for the logic editor and the tests.
QString LogicWireName(const LogicRecord& statement);   // the 16 characters without commas
QString LogicIfList(const LogicRecord& statement);     // "0", or the codes joined by ":"
