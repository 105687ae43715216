#pragma once

#include <optional>
#include <string>

#include "platform/LoudnessMeter.h"

/// The highest true peak a levelled clip may reach, in dBTP.
inline constexpr double kTruePeakCeiling = -1.0;
/// The most a clip is ever boosted, in dB: silence and near-silence get no more.
inline constexpr double kMaxBoost = 12.0;
/// The loudness that ReplayGain's track gain brings a clip to, in LUFS.
inline constexpr double kReplayGainReference = -18.0;

/// The gain in dB that brings a clip of `loudness` to `target` LUFS, lowered so that its true
/// peak stays at or below the ceiling and the boost at or below the most allowed.
double levellingGain(double target, const Loudness& loudness);

/// What a clip's ReplayGain track gain (dB) and track peak (linear, when tagged) tell of its
/// loudness, for a clip not measured yet.
Loudness loudnessFromReplayGain(double trackGain, std::optional<double> trackPeak);

/// The status line's account of a measured clip: "-17.2 LUFS → -23 (-5.8 dB)".
std::string levellingText(double target, const Loudness& loudness, double gain);
