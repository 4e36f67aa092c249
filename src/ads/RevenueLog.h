#pragma once
// The records of impression revenue: what the revenue-log endpoint receives, and the members of one
// impression's revenue data as ad networks describe it (the wrapper forwards that data as text and never
// parses it into this record).

#include <cstdint>
#include <string>

#include "platform/json/JsonRecord.h"

struct RevenueLog {
    std::string user_id;
    std::string bundle;
    std::string version;
    std::string platform;
    std::string data;  // the impression's JSON text, sent as a string
};
KNOTLESS_JSON_RECORD(RevenueLog, user_id, bundle, version, platform, data)

struct AdRevenueData {
    std::string adunit;
    std::string adunit_name;
    std::string adunit_format;
    std::string id;
    std::string currency;
    double publisher_revenue = 0;
    std::string network_name;
    std::string network_placement_id;
    std::string adgroup_id;
    std::string adgroup_name;
    std::string adgroup_type;
    int32_t adgroup_priority = 0;
    std::string country;
    std::string precision;
};
KNOTLESS_JSON_RECORD(AdRevenueData, adunit, adunit_name, adunit_format, id, currency, publisher_revenue,
                     network_name, network_placement_id, adgroup_id, adgroup_name, adgroup_type,
                     adgroup_priority, country, precision)
