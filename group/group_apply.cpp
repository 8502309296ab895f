// The registry's two ways of placing gains: a group's gains from its members' learn results, and
// the group's shared source offsets laid on top of them.
#include "group/group_gains.h"
#include "group/group_registry.h"
#include "group/instance_state.h"

#include <algorithm>
#include <cmath>

namespace
{
// A group gain with the member's source offset added, as it reaches the audio.
double WithOffset(double groupGainDB, double offsetDB)
{
  // The sum is clamped to ±kMaxGroupGainDB, so a 58 dB gain with a +5 dB offset reaches the audio
  // as 60 dB.
  return std::clamp(groupGainDB + offsetDB, -kMaxGroupGainDB, kMaxGroupGainDB);
}

// The group's offset for a source class; a class outside the offsets takes none.
double OffsetFor(const GroupOffsetRecord& record, std::uint32_t source)
{
  return source < record.offsets.size() ? ClampSourceOffsetDB(record.offsets[source]) : 0.0;
}

// The member as the gain computation sees it; not valid unless its result can be pooled.
GroupMember MemberOf(const InstanceState& instance)
{
  GroupMember member;
  // A member that is resetting or has not learned stays invalid, which makes ComputeGroupGains
  // report the group incomplete.
  if (IsResetting(instance) || !HasLearned(instance))
    return member;
  member.valid = !instance.mTrackTypeChanged;
  if (!member.valid)
    return member;
  member.source = static_cast<std::uint32_t>(instance.mLearnResult.source.load());
  member.inputLUFS = instance.mLearnResult.referenceBandLUFS - instance.mLearnResult.inputNormalizationDB;
  member.baseGainDB = instance.mEngineGainDB;
  member.maxCorrectionDB = kMaxGroupCorrectionDB;
  member.bandIndex = instance.mLearnResult.referenceBandIndex;
  return member;
}
}

bool GroupRegistry::autoApply(int group, DeferredLog& log)
{
  // instances and members are filled in step, so index i names the same instance in both and in
  // result.gains.
  std::vector<InstanceState*> instances;
  std::vector<GroupMember> members;
  for (InstanceState* instance : mInstances)
    if (GroupOf(*instance) == group)
    {
      instances.push_back(instance);
      members.push_back(MemberOf(*instance));
    }
  const GroupGainResult result = ComputeGroupGains(members, groupState(group).preset);
  // An incomplete result changes no gain and logs nothing; false tells the caller the group was
  // not applied.
  if (!result.complete)
    return false;

  const char* kind = "Auto-apply";
  log.add("[Stavemark] %s group=%d preset=%s (style offsets applied once)\n", kind, group,
          GroupPresetName(groupState(group).preset));
  if (!result.hasReference)
    log.add("[Stavemark] %s group=%d: %zu %s; no snare/kick/drums/voice reference, using base gains + style\n", kind,
            group, members.size(), "instances");
  else
    log.add("[Stavemark] %s group=%d: %zu %s, reference=%s, source=%s, band=%d, post-base peak=%.2f LUFS\n", kind,
            group, members.size(), "instances", InstanceLabel(*instances[result.referenceIndex]).c_str(),
            SourceClassWord(result.referenceClass), members[result.referenceIndex].bandIndex, result.referenceLevel);

  const GroupOffsetRecord& offsets = groupOffsets(group);
  for (std::size_t i = 0; i < members.size(); ++i)
  {
    InstanceState& instance = *instances[i];
    const GroupMember& member = members[i];
    const std::string label = InstanceLabel(instance);
    const double gain = result.gains[i];
    // The matched gain is kept without the offset so that passOffsets can add a changed offset to
    // it later.
    instance.mGroupMatchedGainDB = gain;
    const double offset = OffsetFor(offsets, member.source);
    const double finalGain = WithOffset(gain, offset);
    RequestGain(instance, finalGain);
    instance.mGroupApplied = true;

    const double style = GroupStyleOffset(groupState(group).preset, member.source);
    const char* word = SourceClassWord(member.source);
    log.add("[Stavemark] group=%d source=%s manual offset=%+.2f dB post-match=%+.2f dB final=%+.2f dB\n", group, word,
            offset, gain, finalGain);
    if (!result.hasReference)
    {
      log.add("[BrimelStavemark] group %d %s=%s source=%s band=%d input=%.2f LUFS base=%+.2f dB style=%+.1f dB "
              "applied=%+.2f dB (no reference)\n",
              group, "track", label.c_str(), word, member.bandIndex, member.inputLUFS, member.baseGainDB, style,
              finalGain);
      continue;
    }
    const double predicted = member.inputLUFS + finalGain;
    // The offset is added to the target as it is to finalGain, so it cancels out of the gap unless
    // a clamp cut the gain.
    const double target = result.referenceLevel - BelowReferenceDB(member.source) + style + offset;
    const double gap = target - predicted;
    // Example: target -10, input -30 and base +5 want a +15 correction; clamped to +12 this gives
    // applied +17, predicted -13 and a gap of +3 LU, flagged as not reached.
    log.add("[BrimelStavemark] group %d %s=%s source=%s band=%d input=%.2f LUFS base=%+.2f dB style=%+.1f dB "
            "correction=%+.2f dB (max %.1f) applied=%+.2f dB predicted=%.2f target=%.2f gap=%+.2f LU%s%s\n",
            group, "track", label.c_str(), word, member.bandIndex, member.inputLUFS, member.baseGainDB, style,
            gain - member.baseGainDB, member.maxCorrectionDB, finalGain, predicted, target, gap,
            std::abs(gap) > 0.1 ? " [target not reached]" : "",
            static_cast<int>(i) == result.referenceIndex ? " <-- reference" : "");
  }
  log.requestFlush();
  return true;
}

// Merges the offsets of every member into the group's record in a first pass, then pushes the
// merged record to every member in a second, so all members end with the same offsets whichever
// one supplied them.
void GroupRegistry::passOffsets(int group)
{
  GroupOffsetRecord& record = groupOffsets(group);
  bool changed = false;
  for (InstanceState* instance : mInstances)
  {
    if (GroupOf(*instance) != group)
      continue;
    std::array<double, kNumSources> candidates{};
    // exchange clears the flag, so restored offsets are merged only once. They win over the
    // offsets the instance already applied for this group, and a member with neither contributes
    // zeros.
    const bool restored = instance->mRestoredOffsetsPending.exchange(false);
    if (restored)
      for (std::size_t i = 0; i < candidates.size(); ++i)
        candidates[i] = instance->mRestoredSourceOffsets[i];
    else if (instance->mAppliedOffsetsGroup == group)
      for (std::size_t i = 0; i < candidates.size(); ++i)
        candidates[i] = instance->mAppliedSourceOffsets[i];
    // changed records whether any merge or edit altered the record; it decides below whether gains
    // are requested again.
    changed |= ClampGroupOffsets(record, candidates, instance->mLogID, restored);

    // Taking the mask with exchange(0) uses each edit once; bit i marks class i, and a non-finite
    // edit is dropped with its bit cleared.
    const std::uint32_t edits = instance->mOffsetDirtyMask.exchange(0);
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
      const double edit = instance->mSourceOffsets[i];
      if ((edits & (1u << i)) == 0 || !std::isfinite(edit))
        continue;
      // Any finite edit taken marks the record as edited, even when it matches the stored offset;
      // when several members edit one class, the last one in mInstances wins.
      record.edited = true;
      const double offset = ClampSourceOffsetDB(edit);
      changed |= offset != record.offsets[i];
      record.offsets[i] = offset;
    }
  }

  for (InstanceState* instance : mInstances)
  {
    if (GroupOf(*instance) != group)
      continue;
    instance->mAppliedOffsetsGroup = group;
    std::uint32_t pushes = 0;
    for (std::size_t i = 0; i < record.offsets.size(); ++i)
      if (instance->mAppliedSourceOffsets[i].exchange(record.offsets[i]) != record.offsets[i])
        pushes |= 1u << i;
    if (pushes != 0)
      instance->mOffsetPushMask |= pushes;
    // Only a ready instance whose group gains were applied gets its stored matched gain requested
    // again with the new offset, and only when the record changed.
    if (changed && instance->mGroupApplied && IsReady(*instance))
      RequestGain(*instance, WithOffset(instance->mGroupMatchedGainDB,
                                        OffsetFor(record, static_cast<std::uint32_t>(instance->mLearnResult.source))));
  }
}
