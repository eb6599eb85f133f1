// SPDX-License-Identifier: Apache-2.0
#include "update/Updater.h"

namespace waypatch::update {

struct Updater::Run {};

bool CheckOutcome::OffersOtherThan(const QByteArray& chosenSha256) const {
    return feed && feed->Current().sha256 != chosenSha256.toLower();
}

Updater::Updater(Downloader& downloader, PackageLibrary& library, UpdateState& state, QObject* parent)
    : QObject(parent), m_downloader(downloader), m_library(library), m_state(state),
      m_now([] { return QDateTime::currentDateTimeUtc(); }) {}

Updater::~Updater() = default;

void Updater::SetClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

const std::optional<VerifiedFeed>& Updater::LastFeed() const {
    return m_feed;
}

} // namespace waypatch::update
