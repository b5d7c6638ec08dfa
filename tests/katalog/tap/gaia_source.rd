<!-- A stand-in for the Gaia archive's gaiadr3.gaia_source: its schema and
     table name, and the columns the converter reads, with Gaia's types. -->
<resource schema="gaiadr3">
  <meta name="title">Gaia DR3 sources (a test fixture)</meta>
  <meta name="description">Synthetic rows with the Gaia archive's column names.</meta>
  <meta name="creationDate">2027-01-01T00:00:00Z</meta>
  <meta name="subject">stars</meta>
  <table id="gaia_source" onDisk="True" adql="True">
    <column name="source_id" type="bigint" ucd="meta.id;meta.main" required="True"/>
    <column name="ra" type="double precision" unit="deg" ucd="pos.eq.ra;meta.main"/>
    <column name="dec" type="double precision" unit="deg" ucd="pos.eq.dec;meta.main"/>
    <column name="parallax" type="double precision" unit="mas" ucd="pos.parallax.trig"/>
    <column name="parallax_over_error" type="real" ucd="stat.snr"/>
    <column name="phot_g_mean_mag" type="real" unit="mag" ucd="phot.mag;em.opt"/>
  </table>
  <data id="import">
    <sources>gaia_source.csv</sources>
    <csvGrammar/>
    <make table="gaia_source"/>
  </data>
</resource>
