-- Version 1. A pool's counter runs from offset 0 (first_counter) to size - 1 (last_counter);
-- next_offset is the offset the next allocation takes. Every offset below next_offset has
-- exactly one "new" unit (UNIQUE pool_id, serial_offset), inserted in the transaction that
-- advanced the counter: that row explains the serial, whatever became of the unit.
--
-- A unit's result is NULL until it is finished; the store tells "in progress" from "abandoned"
-- when it reads, from host, pid and allocated_at. handed_out is 1 once the station received the
-- serial.
--
-- Nor does pool_id declare its reference to the pools (they are never deleted): PostgreSQL
-- would check it by locking the pool's row, which every station is updating, at each
-- allocation.
--
-- A new store is made as version 1 and then upgraded, so that every store, new or old, has
-- been through the same statements. Each statement ends with a semicolon at the end of a line.

CREATE TABLE morlind_schema (version INTEGER NOT NULL);

CREATE TABLE morlind_pools (
 id INTEGER PRIMARY KEY,
 name TEXT NOT NULL UNIQUE,
 prefix TEXT NOT NULL,
 first_counter TEXT NOT NULL,
 last_counter TEXT NOT NULL,
 size BIGINT NOT NULL CHECK (size > 0),
 next_offset BIGINT NOT NULL DEFAULT 0 CHECK (next_offset BETWEEN 0 AND size),
 created_at TEXT NOT NULL);

CREATE TABLE morlind_units (
 id INTEGER PRIMARY KEY,
 pool_id BIGINT,
 serial_offset BIGINT,
 serial TEXT NOT NULL,
 kind TEXT NOT NULL CHECK (kind IN ('new', 'rework')),
 allocated_at TEXT NOT NULL,
 station TEXT NOT NULL,
 host TEXT NOT NULL,
 pid BIGINT NOT NULL,
 handed_out INTEGER NOT NULL,
 result TEXT CHECK (result IN ('written', 'failed')),
 reason TEXT,
 identity_written TEXT,
 firmware_sha256 TEXT,
 previous_table TEXT,
 first_mismatch BIGINT,
 duration_ms BIGINT,
 finished_at TEXT,
 UNIQUE (pool_id, serial_offset),
 CHECK ((kind = 'new') = (serial_offset IS NOT NULL)));

INSERT INTO morlind_schema (version) VALUES (1);
