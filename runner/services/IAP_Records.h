// The product and purchase records of the in-app purchase service, filled
// from a store's JSON answer or a game's ds_map and written into a ds_map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct json_object;

using IAPText = std::optional<std::string>;  // a text or none

struct IAPProduct {
    IAPText id, title, description, price, type;
    bool verified = false;

    // Only JSON strings fill a product: "productId", "title", "price",
    // "description", "type" (names without regard to case).
    void FromJson(json_object* object);
    // "id", "title", "description", "price" (a real written "%.2f"), then
    // "type" or, without a string "type", "itemType".
    void FromMap(int32_t mapIndex);
    // Clears the map and writes "id", the texts that exist and "verified";
    // false when the index names no map.
    bool ToMap(int32_t mapIndex) const;
    // The five texts of another product.
    void CopyTexts(const IAPProduct& other);
};

struct IAPPurchase {
    IAPText order, product, receipt, token, payload;
    int32_t response = 0;
    int64_t time = 0;  // store times are milliseconds: 64 bits hold them
    int32_t state = -2;

    // Answers the object's "purchaseIndex", -1 when it has none.
    int32_t FromJson(json_object* object);
    bool ToMap(int32_t mapIndex) const;
};
