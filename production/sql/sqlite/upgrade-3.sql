-- Version 3: PostgreSQL allocates from a sequence per pool. SQLite has one writer at a time
-- anyway and keeps advancing next_offset in the allocation's transaction: nothing changes here.

UPDATE morlind_schema SET version = 3;
