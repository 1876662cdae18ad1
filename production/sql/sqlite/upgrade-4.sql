-- Version 4: indexes for the readers (the dashboard, pool list and show), so that what they
-- show costs what it shows, not the whole log.
-- - The units by time, with what the overview counts per station, pool and hour: a day's
--   counts are read from the index alone.
-- - The units that are not a plain written new unit (no outcome yet, failed, rework, written
--   without verification, replaced): few on a working line. A pool's written count is its
--   allocated count less these, so pool counts never read the written units. The queries that
--   read this index name its condition word for word (production::kExceptionalUnitSql).
-- Each index costs every allocation one more entry; the log is read far more often than a unit
-- is added to it.

CREATE INDEX morlind_units_time ON morlind_units
 (allocated_at, station, pool_id, kind, result);

CREATE INDEX morlind_units_exceptions ON morlind_units
 (pool_id, kind, result, verified, replaced_by)
 WHERE (result IS NULL OR result <> 'written' OR kind = 'rework' OR verified = 0 OR replaced_by IS NOT NULL);

UPDATE morlind_schema SET version = 4;
