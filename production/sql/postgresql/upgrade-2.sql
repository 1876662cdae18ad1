-- Version 2.
-- - Pools of kind 'list' hand out the serials of morlind_pool_serials in position order
--   (pool import); their counters are empty.
-- - Units record whether their writes were verified (NULL: a version 1 unit, not recorded),
--   a reason code from a closed set, the device's key, the tool's version, and the unit that
--   replaced this one on its device (write --new-serial).
-- - No two new units share a serial: the one index the units pay for at every allocation, the
--   store's own guarantee whatever path a row comes by. Rework rows repeat a serial by design.
-- The store refuses the upgrade first where a version 1 store gave one serial to two new units.

ALTER TABLE morlind_pools ADD COLUMN kind TEXT NOT NULL DEFAULT 'counter'
 CHECK (kind IN ('counter', 'list'));

CREATE TABLE morlind_pool_serials (
 pool_id BIGINT NOT NULL,
 position BIGINT NOT NULL,
 serial TEXT NOT NULL UNIQUE,
 PRIMARY KEY (pool_id, position));

ALTER TABLE morlind_units ADD COLUMN verified INTEGER;
ALTER TABLE morlind_units ADD COLUMN reason_code TEXT;
ALTER TABLE morlind_units ADD COLUMN device_key TEXT;
ALTER TABLE morlind_units ADD COLUMN tool_version TEXT;
ALTER TABLE morlind_units ADD COLUMN replaced_by BIGINT;

CREATE UNIQUE INDEX morlind_units_new_serial ON morlind_units (serial) WHERE kind = 'new';

UPDATE morlind_schema SET version = 2;
