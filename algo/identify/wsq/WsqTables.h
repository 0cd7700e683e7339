// The constant tables shared by the WSQ encoder and decoder.
#pragma once

#include <array>
#include <cstdint>

constexpr int WSQ_SUBBANDS = 64;
constexpr int WSQ_CODED_SUBBANDS = 60;      // subbands 60..63 (the level-1 detail quarter) are never coded
constexpr int WSQ_BLOCK1_LAST_SUBBAND = 18;
constexpr int WSQ_BLOCK2_LAST_SUBBAND = 51;

// Storage slot of each subband of the standard's numbering.
extern const std::array<uint8_t, WSQ_SUBBANDS> WsqBandSlot;

// The standard's subband weights, times 100.
extern const std::array<int32_t, WSQ_SUBBANDS> WsqBandWeight;

// Natural logarithms in units of 1/1024 over [1, 2): the quantiser's only
// source of logarithms and exponentials.
extern const std::array<int16_t, 1024> WsqLnTable;

// Analysis filters in units of 1/65536, by distance from the centre tap.
constexpr std::array<int32_t, 5> WSQ_LOWPASS_TAPS = {55882, 24733, -7250, -1563, 2479};
constexpr std::array<int32_t, 4> WSQ_HIGHPASS_TAPS = {51674, -27400, -2667, 4230};

// The same filters as the transform table carries them: value / 10^9.
constexpr std::array<int32_t, 5> WSQ_DTT_LOWPASS = {852698679, 377402856, -110624404, -23849465, 37828456};
constexpr std::array<int32_t, 4> WSQ_DTT_HIGHPASS = {788485616, -418092273, -40689418, 64538883};
constexpr int WSQ_LOWPASS_LENGTH = 9;
constexpr int WSQ_HIGHPASS_LENGTH = 7;

// Markers of the stream.
constexpr uint8_t WSQ_SOI = 0xA0;
constexpr uint8_t WSQ_EOI = 0xA1;
constexpr uint8_t WSQ_SOF = 0xA2;
constexpr uint8_t WSQ_SOB = 0xA3;
constexpr uint8_t WSQ_DTT = 0xA4;
constexpr uint8_t WSQ_DQT = 0xA5;
constexpr uint8_t WSQ_DHT = 0xA6;
constexpr uint8_t WSQ_DRI = 0xA7;
constexpr uint8_t WSQ_COM = 0xA8;
constexpr uint8_t WSQ_RST0 = 0xB0;
constexpr uint8_t WSQ_RST7 = 0xB7;

// Frame header numbers this encoder writes.
constexpr int WSQ_ENCODER_NUMBER = 130;
constexpr int WSQ_SOFTWARE_NUMBER = 57928;

// Image sides the codec accepts.
constexpr int WSQ_MIN_SIDE = 64;
constexpr int WSQ_MAX_SIDE = 8192;
